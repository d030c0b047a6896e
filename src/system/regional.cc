#include "system/regional.h"

#include "support/strings.h"

namespace fnclean {

void StripDayNameDots(FormatSettings& settings) {
  for (String& name : settings.ShortDayNames)
    if (!name.empty() && name.back() == u'.') name.pop_back();
}

void AdjustMonthNames(FormatSettings& settings) {
  for (String& name : settings.ShortMonthNames) {
    const String upper = AnsiUpperCase(name);
    if (upper == u"JAN")
      name = u"Jän";
    else if (upper == u"MRZ")
      name = u"Mär";
  }
  for (String& name : settings.LongMonthNames) {
    if (AnsiUpperCase(name) == u"JANUAR") {
      name = u"Jänner";
      break;
    }
  }
}

}  // namespace fnclean
