// A server that runs out of memory, at each place in turn, drops a request at most.
#include <crypt.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>

#include "broker/http/limited_test.h"
#include "tests/replaced_memory.h"

namespace {

// Allocations of the threads that are not exempt, counted from the last begin.
std::atomic<int> allocations = 0;
std::atomic<int> first_to_fail = INT_MAX, last_to_fail = INT_MAX;
thread_local bool exempt = false;

}  // namespace

static void* allocate(std::size_t size) {
  if (!exempt) {
    const int number = ++allocations;
    if (number >= first_to_fail && number <= last_to_fail) return nullptr;
  }
  return std::malloc(size);
}

namespace broker::http {
namespace {

using std::chrono::milliseconds;

class Memory : public testing::Test {
 protected:
  void SetUp() override { exempt = true; }  // the server's threads are not

  static std::shared_ptr<Users> operators() {
    crypt_data data{};
    return std::make_shared<Users>("operator:" +
                                   std::string(crypt_r("right", "$5$rounds=1000$salt$", &data)));
  }

  // Asks once for each allocation that the server makes for a request. That one fails, and those
  // after it. Whatever becomes of such a request, the next one is answered.
  void fail_each(int at_a_time, const std::string& fields, int status) {
    ServerOptions options;
    if (!fields.empty()) options.users = operators();
    options.limits.delay = milliseconds(1);
    options.limits.longest_delay = milliseconds(1);
    std::atomic<int> logged = 0;
    options.log = [&](int, const std::string& text) { logged += !text.empty(); };
    TestServer test(echo, std::move(options));
    int reached = 0, failed = 0;
    for (int number = 1; number <= reached + 1; ++number) {
      allocations = 0;
      last_to_fail = number + at_a_time - 1;
      first_to_fail = number;
      TestClient client(test.port);
      const int seen = client.post("x", fields).status;
      client.post("the end of the one before", fields);
      last_to_fail = INT_MAX;
      first_to_fail = INT_MAX;
      reached = allocations;
      failed += seen != status;
      EXPECT_TRUE(seen == status || seen == 0 || seen >= 500) << seen << " at " << number;
      ASSERT_EQ(TestClient(test.port).post("y", fields).status, status) << number;
      ASSERT_LT(number, 1000);
    }
    EXPECT_GT(failed, 5);
    // A line of the log needs memory too.
    if (at_a_time == 1) {
      EXPECT_GT(logged, 0);
    }
  }
};

TEST_F(Memory, OneRefusalEndsARequestAtMost) { fail_each(1, "", 200); }
TEST_F(Memory, SeveralEndARequestAtMost) { fail_each(100, "", 200); }
TEST_F(Memory, ALogInThatCannotBeCheckedIsRefused) {
  const std::string wrong = "Authorization: Basic b3BlcmF0b3I6d3Jvbmc=\r\n";  // operator:wrong
  fail_each(1, wrong, 401);
  fail_each(100, wrong, 401);
}

}  // namespace
}  // namespace broker::http
