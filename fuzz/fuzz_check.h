#pragma once
// What every fuzzing target shares: a broken invariant aborts (libFuzzer then keeps the input as a
// crash, and a replay of the corpus fails) after saying which one, and small deterministic
// random numbers drawn from the input for decisions such as where writes are cut.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void fuzzFailure(const std::string &what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

inline void fuzzCheck(bool holds, const char *what)
{
    if (!holds)
        fuzzFailure(what);
}

class FuzzRandom {
public:
    explicit FuzzRandom(uint64_t seed) : m_state(seed * 0x9e3779b97f4a7c15ULL + 1) {}
    uint32_t next()
    {
        // xorshift64*
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return uint32_t((m_state * 0x2545f4914f6cdd1dULL) >> 32);
    }
    uint32_t below(uint32_t bound) { return next() % bound; }

private:
    uint64_t m_state;
};
