// Reader of "dral.ini": sections, key = value lines and ";" comments.
#pragma once
#include <cstddef>
#include <map>
#include <string>

// Far longer than any real setting (a value is a path or a word); a longer line is
// rejected like a line of bad syntax, and read past without being kept.
constexpr std::size_t MAX_INI_LINE = 65536;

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
    int file;  // descriptor while parse reads, else -1
    std::string fileName;
    bool verbose;
    std::string currentSection;
};

// getValue, and the "COULDN'T READ" notice for a missing key.
bool readVal(const std::string& key, std::string& value, const IniFile& ini);
