/*
 * Turns a failure's code into a short phrase passed through Tr, and adds the system's number only
 * where no fixed phrase fits; the path is left to the caller.
 */
#include "system/failure.h"

#include "system/messages.h"

namespace fnclean {

String FailureText(const Failure& failure) {
  switch (failure.code) {
    // Both give an empty text even when a system number is set, so a caller must cope with having
    // no reason to append.
    case Fault::kNone:
    case Fault::kExists:
      return String();
    case Fault::kAccessDenied:
      return Tr(u"Zugriff verweigert");
    case Fault::kReadOnly:
      return Tr(u"Dateisystem schreibgeschützt");
    case Fault::kDiskFull:
      return Tr(u"kein Platz mehr frei");
    case Fault::kNotFound:
      return Tr(u"nicht gefunden");
    case Fault::kNameTooLong:
      return Tr(u"Name zu lang");
    case Fault::kSymbolicLink:
      return Tr(u"symbolischer Link");
    case Fault::kNotAFolder:
      return Tr(u"kein Ordner");
    case Fault::kIsAFolder:
      return Tr(u"ist ein Ordner");
    case Fault::kIsALink:
      return Tr(u"ist ein symbolischer Link");
    case Fault::kNotRegular:
      return Tr(u"ist keine gewöhnliche Datei");
    case Fault::kCannotLock:
      return Tr(u"Sperren nicht möglich");
    case Fault::kBadName:
      return Tr(u"ungültiger Name");
    case Fault::kOther:
      break;
  }
  // Reached through kOther: code kOther with system 5 gives "Fehler 5" in German. The blank before
  // the number belongs to the text given to Tr.
  return Tr(u"Fehler ") + IntToStr(failure.system);
}

}  // namespace fnclean
