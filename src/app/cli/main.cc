// fnclean: removes surrogates and unwanted characters from file names.
#include "app/cli/driver.h"
#include "app/run/app.h"
#include "system/process.h"

int main(int argc, char** argv) {
  fnclean::NativeSystem native = fnclean::OpenNativeSystem(argc, argv);
  fnclean::App app(*native.fs, *native.console, *native.process);
  return fnclean::RunProgram(app);
}
