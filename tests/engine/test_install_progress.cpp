/*
 * Tests that an install progress report serializes to a fixed JSON object shape and reaches the
 * page through an event sink. serialize_install_progress writes the phase, four counters and the
 * message in a set order, and write_message_field adds the escaped message field to an open
 * json::Writer. emit_install_progress sends the serialized payload under a named event and returns
 * a Status. report_install_progress is called with the same sinks and lets no failure escape.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/install_progress.hpp"

namespace zelku::engine {
namespace {

// Records one sink call so the test can check the event name and the payload separately.
struct SentEvent {
  std::string name;
  std::string payload;
};

TEST(InstallProgressJson, FirstEventOfAnInstall) {
  InstallProgress checking{std::string(PHASE_CHECKING),        0, 0, 0, 0,
                           "Checking the signed release\u2026"};
  EXPECT_EQ(serialize_install_progress(checking),
            "{\"phase\":\"checking\",\"completed\":0,\"total\":0,\"downloaded\":0,\"reused\":0,"
            "\"message\":\"Checking the signed release\xE2\x80\xA6\"}");
}

TEST(InstallProgressJson, LargestCountersAreWrittenInFull) {
  // The largest 64-bit value shows that counters are written as full decimal integers, with no
  // rounding through floating point.
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  InstallProgress progress{"installing", max, max, max, max, "m"};
  EXPECT_EQ(serialize_install_progress(progress),
            "{\"phase\":\"installing\",\"completed\":18446744073709551615,"
            "\"total\":18446744073709551615,\"downloaded\":18446744073709551615,"
            "\"reused\":18446744073709551615,\"message\":\"m\"}");
}

TEST(InstallProgressJson, MessageEscaping) {
  struct Case {
    std::string message;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"Preparing a\"b\\c", R"("Preparing a\"b\\c")"},
      {"Preparing \b\t\n\f\r", R"("Preparing \b\t\n\f\r")"},
      {std::string("Preparing \x01\x1f", 12), R"("Preparing \u0001\u001f")"},
      {"Preparing Daten/Größe \u00e9.pak", "\"Preparing Daten/Größe \u00e9.pak\""},
      {"Preparing bad\xff", "\"Preparing bad\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh writer so its output holds only that one field.
    json::Writer writer;
    writer.begin_object();
    write_message_field(writer, c.message);
    writer.end_object();
    EXPECT_EQ(writer.text(), "{\"message\":" + c.written + "}") << c.message;
  }
}

TEST(InstallProgressEmit, SendsTheNamedEventWithItsPayload) {
  std::vector<SentEvent> sent;
  EventSink sink = [&](std::string_view name, const std::string& payload) {
    sent.push_back({std::string(name), payload});
  };
  InstallProgress progress{"complete", 5, 5, 3, 2, "Verified and ready to play."};
  // The sink runs inside the emit call, so exactly one entry is recorded by the time the call
  // returns.
  ASSERT_TRUE(emit_install_progress(sink, progress).ok());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "install-progress");
  EXPECT_EQ(sent[0].payload, serialize_install_progress(progress));
}

TEST(InstallProgressEmit, FailedDeliveryIsAnErrorThatReportIgnores) {
  EventSink failing = [](std::string_view, const std::string&) {
    throw std::runtime_error("window closed");
  };
  // The sink's exception becomes a failed Status, and its rendered error joins a fixed sentence
  // and the exception text with ": ".
  Status emitted = emit_install_progress(failing, {"moving", 1, 2, 0, 0, "Moving"});
  ASSERT_FALSE(emitted.ok());
  EXPECT_EQ(emitted.error().render(), "Progress could not be delivered.: window closed");

  // An empty EventSink with no callable counts as a failed delivery rather than a crash, and a
  // default-built progress is accepted.
  EXPECT_FALSE(emit_install_progress(EventSink{}, {}).ok());
  // With no page open or a failing page, reporting goes on silently.
  report_install_progress(EventSink{}, {});
  // Neither call may throw, whether the sink is empty or throws.
  report_install_progress(failing, {});
}

}  // namespace
}  // namespace zelku::engine
