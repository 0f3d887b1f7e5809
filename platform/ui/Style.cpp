// Font look-up through fontconfig, with the system font as the fallback for a missing name.
#include "platform/ui/Style.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace {

std::mutex fontMutex;

// Whether an installed font answers to `name`, as a PostScript name
// ("HelveticaNeue-Light") or as a family name ("DejaVu Sans").
bool fontIsInstalled(const std::string& name, const char* property) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, property, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  bool found = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

std::string systemFontName() {
  std::string result = "sans-serif";
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  if (pattern == nullptr) return result;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult status = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &status);
  FcChar8* family = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr) {
    result = reinterpret_cast<const char*>(family);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return result;
}

}  // namespace

namespace lq {

Font Font::fontWithName_size(const std::string& name, double size) {
  std::lock_guard lock(fontMutex);
  if (FcInit() && (fontIsInstalled(name, FC_POSTSCRIPT_NAME) || fontIsInstalled(name, FC_FAMILY))) {
    return Font{name, name, size, false};
  }
  return Font{systemFontName(), name, size, true};
}

Font Font::systemFontOfSize(double size) {
  std::lock_guard lock(fontMutex);
  FcInit();
  std::string name = systemFontName();
  return Font{name, name, size, false};
}

}  // namespace lq
