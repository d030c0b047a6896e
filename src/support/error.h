// Errors that travel up to the program's last-resort report.
#pragma once

#include <stdexcept>
#include <string>

namespace fnclean {

/// Base of the program's own errors; the report shows ClassName(): what().
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual const char* ClassName() const { return "EError"; }
};

/// Writing to the console or recording a rename failed.
class IoError : public Error {
 public:
  using Error::Error;
  const char* ClassName() const override { return "EInOutError"; }
};

}  // namespace fnclean
