// Font look-up through fontconfig, when a host first reads a font, with the
// system font as the fallback for a missing name.
#include "platform/ui/Style.h"

#include <fontconfig/fontconfig.h>

#include <map>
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

namespace {

struct Resolution {
  std::string name;
  bool fallback = false;
};

// Each requested name resolved once per process; entries are never removed,
// so references to them stay valid.
const Resolution& resolve(const std::string& requested) {
  static std::map<std::string, Resolution> resolutions;
  std::lock_guard lock(fontMutex);
  if (auto it = resolutions.find(requested); it != resolutions.end()) return it->second;
  Resolution resolution;
  FcInit();
  if (requested.empty()) {
    resolution.name = systemFontName();
  } else if (fontIsInstalled(requested, FC_POSTSCRIPT_NAME) || fontIsInstalled(requested, FC_FAMILY)) {
    resolution.name = requested;
  } else {
    resolution.name = systemFontName();
    resolution.fallback = true;
  }
  return resolutions.emplace(requested, std::move(resolution)).first->second;
}

}  // namespace

const std::string& FontName::resolved() const { return resolve(requested_).name; }

bool FontName::isFallback() const { return resolve(requested_).fallback; }

Font Font::fontWithName_size(const std::string& name, double size) { return Font{FontName(name), name, size}; }

Font Font::systemFontOfSize(double size) { return Font{FontName(), {}, size}; }

}  // namespace lq
