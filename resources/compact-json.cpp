// Build step: writes a JSON file again without the whitespace between its
// tokens, keys in their order, so that the widget's start reads the layout
// without lexing its indentation. A file that is not JSON fails the build.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

int compact(const char* input, const char* output) {
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << input << ": cannot be read\n";
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // ordered_json keeps the keys as written; a repeated key keeps its last
  // value, as the widget's own reading of the file does.
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    std::cerr << input << ": not valid JSON\n";
    return 1;
  }
  // Written beside and renamed, so that a failed step leaves no half file
  // that a later build would take as done.
  std::filesystem::path part = std::string(output) + ".part";
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  out << document.dump();
  out.close();
  std::error_code error;
  if (out) std::filesystem::rename(part, output, error);
  if (!out || error) {
    std::cerr << output << ": cannot be written\n";
    std::filesystem::remove(part, error);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: compact-json INPUT OUTPUT\n";
    return 2;
  }
  try {
    return compact(argv[1], argv[2]);
  } catch (const std::exception& error) {
    // Out of memory, or text Json cannot write back; the build stops here.
    std::cerr << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
}
