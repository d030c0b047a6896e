// Writes the default data file, as a cleaning run offers to create it, to the
// path given on the command line. The Windows package ships its output, so the
// shipped file is always the program's own default.
#include <cstdio>
#include <string>

#include "datfile/dat_file.h"
#include "support/codec.h"
#include "system/process.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.dat\n", argc > 0 ? argv[0] : "fnclean_default_dat");
    return 2;
  }
  fnclean::NativeSystem native = fnclean::OpenNativeSystem(argc, argv);
  fnclean::Failure failure;
  if (!fnclean::WriteDefaultDatFile(*native.fs, fnclean::DecodeUtf8Escaped(argv[1]), &failure)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], fnclean::U8(fnclean::FailureText(failure)).c_str());
    return 1;
  }
  return 0;
}
