#pragma once
// A random source for tests that hands out a script of values in order and
// fails the running test when a draw finds the script exhausted.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>

#include "base/random.h"

namespace testing_support {

class ScriptedRandom : public base::Random {
public:
    ScriptedRandom(std::initializer_list<std::uint32_t> values = {}) : values_(values) {}

    void push(std::initializer_list<std::uint32_t> values) { values_.insert(values_.end(), values); }
    std::size_t left() const { return values_.size(); }

    std::uint32_t next() override
    {
        if (values_.empty()) {
            ADD_FAILURE() << "a random draw beyond the script";
            return 0;
        }
        const std::uint32_t value = values_.front();
        values_.pop_front();
        return value;
    }

private:
    std::deque<std::uint32_t> values_;
};

} // namespace testing_support
