#pragma once

#include <thread>

// The system's font configuration, loaded on a thread of its own from the start of main():
// reading it is about a fifth of the work before the first frame, and until the first font is
// asked for nothing waits on it. The first font waits for it (wait(), or the end of the object).
class FontPreload {
public:
    FontPreload();
    void wait();

private:
    std::jthread m_loading;
};
