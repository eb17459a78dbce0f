// The simulated board: the chips on the library's bus. The library owns the
// one board (module/library.cpp, first of its static objects, so that the
// chips exist before the application object and outlive it).
#pragma once

#include <memory>

class SimBoard {
public:
    // Builds the chips, each attaching itself to the bus as it is made.
    SimBoard();
    // Detaches and frees them in reverse.
    ~SimBoard();
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

private:
    struct Chips;
    std::unique_ptr<Chips> chips_;
};
