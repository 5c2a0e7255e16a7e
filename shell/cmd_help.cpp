// "help" / "?": the command listing, page by page, or one command's texts.
// Everything goes to standard output only, never into the log.
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <set>

#include "shell/commands.h"
#include "shell/input.h"

namespace {

// Commands listed before the listing asks whether to go on.
constexpr int PAGE_LINES = 18;
// What is read of the answer to that question; the rest of a longer answer stays
// in the input for the console.
constexpr std::size_t MAX_ANSWER = 9;

}  // namespace

Controller::CmdHelp::CmdHelp() {
    names.push_back("help");
    names.push_back("?");
}

const char* Controller::CmdHelp::describtion() { return "Show help."; }

void Controller::CmdHelp::execute(std::string& args) {
    if (!args.empty()) {
        auto it = owner->commands.find(args);
        if (it == owner->commands.end()) throw BadCmdException("Nothing known about: " + args, BAD_SYNTAX);
        std::cout << std::endl;
        std::cout << "COMMAND    : " << args << std::endl;
        std::cout << "DESCRIBTION: " << it->second->describtion() << std::endl;
        std::cout << std::endl;
        std::cout << "DETAILS..." << std::endl;
        std::cout << it->second->details() << std::endl;
        return;
    }

    std::set<Command*> seen;
    std::vector<Command*> list;
    for (const auto& entry : owner->commands)
        if (seen.insert(entry.second).second) list.push_back(entry.second);
    std::sort(list.begin(), list.end(),
              [](const Command* a, const Command* b) { return a->names.front() < b->names.front(); });

    int counter = 0;
    for (Command* c : list) {
        std::string joined;
        for (std::size_t i = 0; i < c->names.size(); ++i) {
            if (i) joined += ", ";
            joined += c->names[i];
        }
        std::cout << "- " << std::left << std::setw(12) << joined << std::right << ": " << c->describtion()
                  << std::endl;
        if (++counter % PAGE_LINES == 0) {
            std::cout << std::endl << "More (y/n)?" << std::endl;
            std::string answer;
            if (!input::readLineStart(answer, MAX_ANSWER) || answer.empty() || answer[0] != 'y') break;
        }
    }
}
