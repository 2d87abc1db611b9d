#pragma once

#include "DatabasePlace_unit.h"

// The wait for a server that is closing the database file, set for as long as the object lives.
// Tests whose step goes ahead give a server all the time a busy machine takes (the wait ends as
// soon as the file is free); tests whose file another program holds on purpose wait not at all.
class EngineClosingWait {
public:
    explicit EngineClosingWait(int milliseconds) : previous_(EngineClosingMilliseconds()) {
        SetEngineClosingMilliseconds(milliseconds);
    }
    ~EngineClosingWait() { SetEngineClosingMilliseconds(previous_); }
    EngineClosingWait(const EngineClosingWait&) = delete;
    EngineClosingWait& operator=(const EngineClosingWait&) = delete;

private:
    int previous_;
};

// What a step whose file nobody else holds waits at most for a server to let it go.
inline constexpr int UnhurriedEngineClosingMilliseconds = 60000;
