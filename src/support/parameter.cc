#include "support/parameter.h"

#include <utility>

namespace fnclean {

TCharSet::TCharSet(std::initializer_list<char16_t> chars) {
  for (char16_t c : chars) Include(c);
}

void TCharSet::Include(char16_t c) {
  if (c < bits_.size()) bits_.set(c);
}

bool TCharSet::Contains(char16_t c) const { return c < bits_.size() && bits_.test(c); }

String JoinedParams(const std::vector<String>& args) {
  String result;
  for (size_t i = 0; i < args.size(); ++i) {
    String s = Trim(args[i]);
    if (s.empty()) continue;
    result += s;
    if (i + 1 < args.size()) result += u'|';
  }
  return result;
}

std::vector<String> SplitParams(const std::vector<String>& args) {
  const String joined = JoinedParams(args);
  std::vector<String> fields;
  size_t start = 0;
  while (start < joined.size()) {
    size_t end = joined.find(u'|', start);
    if (end == String::npos) end = joined.size();
    if (end > start) fields.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

TParamClass::TParamClass(const std::vector<String>& Parameters, const TCharSet& Parameterzeichen,
                         bool ParameterInGbS) {
  ParseParams(Parameters, Parameterzeichen, ParameterInGbS);
}

TParamClass TParamClass::WholeArguments(const std::vector<String>& args, char16_t OptionChar) {
  // The shell has split the command line already: a blank or a control at
  // either end belongs to the name it was given with.
  TParamClass result;
  for (const String& arg : args)
    (arg.starts_with(OptionChar) ? result.FParameter : result.FDateien).push_back(arg);
  return result;
}

void TParamClass::ClearLists() {
  FDateien.clear();
  FParameter.clear();
}

String TParamClass::GetDateien(int Index) const {
  if (Index < 1 || Index > DateienCount()) return String();
  return FDateien[Index - 1];
}

String TParamClass::GetParameter(int Index) const {
  if (Index < 1 || Index > ParameterCount()) return String();
  return FParameter[Index - 1];
}

void TParamClass::ParseParams(const std::vector<String>& Parameters,
                              const TCharSet& Parameterzeichen, bool ParameterInGbS) {
  ClearLists();
  for (const String& arg : Parameters) {
    String token;
    bool IsOption = false;
    for (char16_t c : arg) {
      if (Parameterzeichen.Contains(c)) {
        AddToken(token, IsOption, ParameterInGbS);
        IsOption = true;
      }
      token += c;
    }
    AddToken(token, IsOption, ParameterInGbS);
  }
}

void TParamClass::AddToken(String& token, bool IsOption, bool ParameterInGbS) {
  String t = Trim(token);
  token.clear();
  if (t.empty()) return;
  if (IsOption) {
    if (ParameterInGbS && t.size() > 1) t[1] = UpCase(t[1]);
    FParameter.push_back(std::move(t));
  } else {
    FDateien.push_back(std::move(t));
  }
}

}  // namespace fnclean
