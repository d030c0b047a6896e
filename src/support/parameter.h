// The command-line tokenizer: splits the program's arguments into in-files
// and options.
#pragma once

#include <bitset>
#include <initializer_list>
#include <vector>

#include "support/strings.h"

namespace fnclean {

/// A set of the character codes 0 to 255. A character above U+00FF is never a
/// member.
class TCharSet {
 public:
  TCharSet() = default;
  TCharSet(std::initializer_list<char16_t> chars);

  /// Adds `c`; a character above U+00FF is ignored.
  void Include(char16_t c);

  /// True when `c` is at most U+00FF and has been included.
  bool Contains(char16_t c) const;

 private:
  std::bitset<256> bits_;
};

/// The arguments, each trimmed, the empty ones dropped, joined with "|". A
/// non-empty argument that is followed only by empty ones keeps its "|".
String JoinedParams(const std::vector<String>& args);

/// The non-empty fields of `JoinedParams(args)` between "|" characters, not
/// trimmed. So an argument holding "|" falls apart into its pieces.
std::vector<String> SplitParams(const std::vector<String>& args);

/// In-files and options of a command line. Every token of the tokenizer is
/// trimmed and never empty; `WholeArguments` keeps each argument as it is.
/// Indexes are 1-based; an index out of range gives "".
class TParamClass {
 public:
  /// Tokenizes `Parameters` (usually `SplitParams` of the process arguments):
  /// inside each argument, every character of `Parameterzeichen` starts a new
  /// option; the text in front of the argument's first option character is an
  /// in-file. With `ParameterInGbS` the second character of an option is
  /// upper-cased. Empty `Parameters` give two empty lists.
  TParamClass(const std::vector<String>& Parameters, const TCharSet& Parameterzeichen,
              bool ParameterInGbS);

  /// The POSIX reading of argv: an argument that begins with `OptionChar` is
  /// one option, as written (POSIX options are case-sensitive); any other
  /// argument is one in-file, whole, the empty one too. Nothing is trimmed
  /// and nothing is split inside an argument, since blanks, controls, "/",
  /// "-" and "|" are ordinary characters in a name there.
  static TParamClass WholeArguments(const std::vector<String>& args, char16_t OptionChar);

  /// Empties both lists.
  void ClearLists();

  String GetDateien(int Index) const;
  String GetParameter(int Index) const;
  int DateienCount() const { return static_cast<int>(FDateien.size()); }
  int ParameterCount() const { return static_cast<int>(FParameter.size()); }

 private:
  TParamClass() = default;

  void ParseParams(const std::vector<String>& Parameters, const TCharSet& Parameterzeichen,
                   bool ParameterInGbS);
  /// Trims `token` and files it as an option or an in-file; empties `token`.
  void AddToken(String& token, bool IsOption, bool ParameterInGbS);

  std::vector<String> FDateien;
  std::vector<String> FParameter;
};

}  // namespace fnclean
