#include "shell/inifile.h"

#include <iostream>

#include "shell/basic_stuff.h"
#include "shell/stringtools.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string trimLeft(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace

IniFile::IniFile(const std::string& name) : fileName(name), verbose(true) {}

IniFile::~IniFile() {
    if (file.is_open()) file.close();
}

bool IniFile::parse() {
    // A directory of that name opens on some systems and reads as empty: not a file.
    if (!isRegularFile(fileName)) return false;
    file.open(fileName.c_str());
    if (!file.is_open()) return false;
    currentSection = "default";
    int lineNo = 0;
    bool result = true;
    std::string line;
    while (std::getline(file, line)) {
        ++lineNo;
        stripCR(line);  // files written on Windows
        if (!parseLine(line)) {
            if (verbose) std::cout << "WARNING: PARSE ERROR IN LINE " << lineNo << std::endl;
            result = false;
        }
    }
    file.close();
    return result;
}

bool IniFile::parseLine(std::string line) {
    line = trimLeft(line);
    if (line.empty() || line[0] == ';') return true;
    std::size_t semi = line.find(';');
    if (semi != std::string::npos) line.erase(semi);

    if (line[0] == '[') {
        std::size_t close = line.find(']', 1);
        if (close == std::string::npos) return false;
        std::string name = line.substr(1, close - 1);
        if (name.empty()) return false;
        currentSection = name;
        return true;
    }

    if (!isAsciiLetter(line[0])) return false;
    std::size_t i = 1;
    while (i < line.size() && (isAsciiLetter(line[i]) || isAsciiDigit(line[i]) || line[i] == '_')) ++i;
    std::string key = line.substr(0, i);
    std::string rest = trimLeft(line.substr(i));
    if (rest.empty() || rest[0] != '=') return false;
    std::string value = trim(rest.substr(1));
    if (value.empty()) value = " ";
    values[currentSection + "." + key] = value;
    return true;
}

bool IniFile::getValue(const std::string& key, std::string& value) const {
    value.clear();
    auto it = values.find(key);
    if (it == values.end()) return false;
    value = it->second;
    return true;
}

bool readVal(const std::string& key, std::string& value, const IniFile& ini) {
    if (ini.getValue(key, value)) return true;
    std::cout << "COULDN'T READ " << key << " - USING DEFAULT" << std::endl;
    return false;
}
