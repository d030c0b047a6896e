// fnclean: removes surrogates and unwanted characters from file names.
#include "app/app.h"
#include "app/driver.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  fnclean::NativeSystem native = fnclean::OpenNativeSystem(argc, argv);
  fnclean::App app(*native.fs, *native.console, *native.process);
  return fnclean::RunProgram(app);
}
