// Reader of "dral.ini": sections, key = value lines and ";" comments.
#pragma once
#include <fstream>
#include <map>
#include <string>

class IniFile {
public:
    explicit IniFile(const std::string& name);
    ~IniFile();

    // Reads the whole file; false when it cannot be opened or a line was rejected.
    bool parse();
    // One line; true when accepted (stored, blank or comment).
    bool parseLine(std::string line);
    // The value stored under "Section.Key"; false (and value empty) when there is none.
    bool getValue(const std::string& key, std::string& value) const;

    std::map<std::string, std::string> values;

private:
    std::ifstream file;
    std::string fileName;
    bool verbose;
    std::string currentSection;
};

// getValue, and the "COULDN'T READ" notice for a missing key.
bool readVal(const std::string& key, std::string& value, const IniFile& ini);
