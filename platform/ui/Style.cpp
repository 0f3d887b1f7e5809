// Font look-up through fontconfig, when a host first reads a font, with the
// system font as the fallback for a missing name. The library is opened at
// that first look-up, not linked: a run that draws nothing (a script, the
// terminal) loads neither it nor the font and image libraries it needs.
#include "platform/ui/Style.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <optional>

namespace {

std::mutex fontMutex;

// The few fontconfig functions the look-up calls, from the library opened at
// the first look-up; all of them or none.
struct FontConfig {
  decltype(&FcInit) init = nullptr;
  decltype(&FcPatternCreate) patternCreate = nullptr;
  decltype(&FcPatternAddString) patternAddString = nullptr;
  decltype(&FcPatternGetString) patternGetString = nullptr;
  decltype(&FcPatternDestroy) patternDestroy = nullptr;
  decltype(&FcObjectSetBuild) objectSetBuild = nullptr;
  decltype(&FcObjectSetDestroy) objectSetDestroy = nullptr;
  decltype(&FcFontList) fontList = nullptr;
  decltype(&FcFontSetDestroy) fontSetDestroy = nullptr;
  decltype(&FcNameParse) nameParse = nullptr;
  decltype(&FcConfigSubstitute) configSubstitute = nullptr;
  decltype(&FcDefaultSubstitute) defaultSubstitute = nullptr;
  decltype(&FcFontMatch) fontMatch = nullptr;
};

template <typename Function>
bool bind(void* library, const char* name, Function& into) {
  into = reinterpret_cast<Function>(dlsym(library, name));
  return into != nullptr;
}

// Nothing when the library or one of its functions is missing: every name
// then resolves to the system font's generic name. Called under fontMutex.
const FontConfig* fontConfig() {
  static const std::optional<FontConfig> loaded = []() -> std::optional<FontConfig> {
    // The library's soname, stable across fontconfig 2.x. Never closed: the
    // configuration it keeps lives as long as the process.
    void* library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    FontConfig fc;
    bool bound =
        bind(library, "FcInit", fc.init) && bind(library, "FcPatternCreate", fc.patternCreate) &&
        bind(library, "FcPatternAddString", fc.patternAddString) &&
        bind(library, "FcPatternGetString", fc.patternGetString) &&
        bind(library, "FcPatternDestroy", fc.patternDestroy) && bind(library, "FcObjectSetBuild", fc.objectSetBuild) &&
        bind(library, "FcObjectSetDestroy", fc.objectSetDestroy) && bind(library, "FcFontList", fc.fontList) &&
        bind(library, "FcFontSetDestroy", fc.fontSetDestroy) && bind(library, "FcNameParse", fc.nameParse) &&
        bind(library, "FcConfigSubstitute", fc.configSubstitute) &&
        bind(library, "FcDefaultSubstitute", fc.defaultSubstitute) && bind(library, "FcFontMatch", fc.fontMatch);
    if (!bound) return std::nullopt;
    fc.init();
    return fc;
  }();
  return loaded ? &*loaded : nullptr;
}

// Whether an installed font answers to `name`, as a PostScript name
// ("HelveticaNeue-Light") or as a family name ("DejaVu Sans").
bool fontIsInstalled(const FontConfig& fc, const std::string& name, const char* property) {
  FcPattern* pattern = fc.patternCreate();
  fc.patternAddString(pattern, property, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* objects = fc.objectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = fc.fontList(nullptr, pattern, objects);
  bool found = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr) fc.fontSetDestroy(fonts);
  fc.objectSetDestroy(objects);
  fc.patternDestroy(pattern);
  return found;
}

std::string systemFontName(const FontConfig* fc) {
  std::string result = "sans-serif";
  if (fc == nullptr) return result;
  FcPattern* pattern = fc->nameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  if (pattern == nullptr) return result;
  fc->configSubstitute(nullptr, pattern, FcMatchPattern);
  fc->defaultSubstitute(pattern);
  FcResult status = FcResultNoMatch;
  FcPattern* match = fc->fontMatch(nullptr, pattern, &status);
  FcChar8* family = nullptr;
  if (match != nullptr && fc->patternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr) {
    result = reinterpret_cast<const char*>(family);
  }
  if (match != nullptr) fc->patternDestroy(match);
  fc->patternDestroy(pattern);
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
  const FontConfig* fc = fontConfig();
  if (requested.empty()) {
    resolution.name = systemFontName(fc);
  } else if (fc != nullptr &&
             (fontIsInstalled(*fc, requested, FC_POSTSCRIPT_NAME) || fontIsInstalled(*fc, requested, FC_FAMILY))) {
    resolution.name = requested;
  } else {
    resolution.name = systemFontName(fc);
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
