// The coroutine shapes that docs/ARCHITECTURE.md forbids on g++ 12, and the forms used instead. If the
// compiler test below starts failing, the compiler was fixed and the rule can be revisited.

#include "support/await.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <functional>

namespace {

int made = 0;
int destroyed = 0;

struct Counted {
    int value = 0;
    explicit Counted(int v) : value(v) { ++made; }
    Counted(const Counted &other) : value(other.value) { ++made; }
    Counted(Counted &&other) noexcept : value(other.value) { ++made; }
    Counted &operator=(const Counted &) = default;
    Counted &operator=(Counted &&) = default;
    ~Counted() { ++destroyed; }
};

QCoro::Task<int> call(std::function<int()> f) {
    co_return f();
}

// Forbidden: the lambda is written inside the co_await and captures a parameter of the coroutine.
QCoro::Task<int> captureInsideAwait(Counted counted) {
    co_return co_await call([counted] { return counted.value; });
}

// Instead: the lambda comes from a plain function and the task is a named local.
std::function<int()> reader(Counted counted) {
    return [counted] { return counted.value; };
}

QCoro::Task<int> captureOutsideAwait(Counted counted) {
    auto task = call(reader(counted));
    co_return co_await std::move(task);
}

// How many more copies of the argument were destroyed than made.
int extraDestructions(QCoro::Task<int> (*coroutine)(Counted)) {
    made = destroyed = 0;
    EXPECT_EQ(qm::test::await(coroutine(Counted(5))), 5);
    return destroyed - made;
}

TEST(CoroutineRulesTest, ALambdaCapturingAParameterInsideCoAwaitIsDestroyedTwice) {
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
    EXPECT_EQ(extraDestructions(&captureInsideAwait), 1) << "one destruction too many";
#else
    EXPECT_EQ(extraDestructions(&captureInsideAwait), 0);
#endif
}

TEST(CoroutineRulesTest, TheLambdaMadeOutsideTheAwaitIsDestroyedOnce) {
    EXPECT_EQ(extraDestructions(&captureOutsideAwait), 0);
}

}  // namespace
