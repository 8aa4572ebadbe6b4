// The command line's output: lines of text, or one JSON object on
// standard output for every outcome.
#pragma once

#include <string>

#include "json.h"

namespace talonar::cli {

// Exit statuses.
enum Exit : int {
    ExitDone = 0,       // done; for find: a registrar was found
    ExitRegistrar = 1,  // the registrar refused, the line failed, or nothing found
    ExitUsage = 2,      // bad arguments or amount, unusable trace file; nothing sent
    ExitPort = 3,       // the port cannot be opened
    ExitRefused = 4,    // the open receipt does not allow the command
};

class Report {
public:
    explicit Report(bool json) : json_(json), object_(Json::Object()) {}

    // A line of the text output on standard output; nothing with JSON.
    void Say(const std::string &line);
    // A line of the text output on standard error; nothing with JSON.
    void Complain(const std::string &line);
    // The JSON object that Finish prints.
    Json &Object() { return object_; }
    bool WantsJson() const { return json_; }
    // Prints the JSON object when asked for, and returns `exit`.
    int Finish(int exit);

private:
    bool json_;
    Json object_;
};

}  // namespace talonar::cli
