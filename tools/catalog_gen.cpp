// Compiles message-catalog text files into a C++ table.
//
// Usage: k7t_catalog_gen <function name> <output.cpp> <catalog file>...
//
// A catalog file holds one entry per line: the id, one TAB, then the text to the end of the
// line. "\n" stands for a line feed, "\t" for a tab and "\\" for a backslash. Lines that are
// empty or begin with '#' are comments. An id given twice is an error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

bool Unescape(const std::string& in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (++i == in.size()) return false;
    switch (in[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

std::string CppLiteral(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: k7t_catalog_gen <function> <output.cpp> <catalog file>...\n";
    return 2;
  }
  std::map<int, std::string> entries;
  for (int f = 3; f < argc; ++f) {
    std::ifstream in(argv[f], std::ios::binary);
    if (!in) {
      std::cerr << argv[f] << ": cannot open\n";
      return 1;
    }
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      auto tab = line.find('\t');
      std::string idText = line.substr(0, tab);
      std::size_t used = 0;
      int id = 0;
      try {
        id = std::stoi(idText, &used);
      } catch (...) {
        used = 0;
      }
      std::string text;
      if (tab == std::string::npos || used != idText.size() || !Unescape(line.substr(tab + 1), text)) {
        std::cerr << argv[f] << ":" << lineNo << ": not an entry (id, TAB, text)\n";
        return 1;
      }
      if (!entries.emplace(id, text).second) {
        std::cerr << argv[f] << ":" << lineNo << ": id " << id << " given twice\n";
        return 1;
      }
    }
  }

  std::ostringstream out;
  out << "// Made by k7t_catalog_gen from the catalog files; do not edit.\n"
      << "#include \"shared/message_catalog.h\"\n\n"
      << "namespace {\nconst CatalogEntry kEntries[] = {\n";
  for (const auto& [id, text] : entries) out << "    {" << id << ", " << CppLiteral(text) << "},\n";
  out << "};\n}  // namespace\n\n"
      << "const CatalogTable& " << argv[1] << "() {\n"
      << "  static const CatalogTable table{kEntries, sizeof kEntries / sizeof kEntries[0]};\n"
      << "  return table;\n}\n";

  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  return file ? 0 : 1;
}
