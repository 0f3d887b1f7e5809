// lq-widget as a process: a script fed line by line through a pipe, answers
// read back between lines, and a bad line stopping the run with its number.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A running lq-widget with its standard input, output and error as pipes.
class WidgetProcess {
 public:
  // Starts the program with the script read from standard input, so a test can write a line, wait
  // for the answer and then decide on the next line.
  WidgetProcess() {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      // The copies on 0, 1 and 2 stay open. The child must above all give up in[1]: holding the
      // write end of its own input, it would not see the end of the script when the parent closes
      // its side.
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      // Set after the fork, so the environment of the test process stays as it was.
      setenv("LQ_RESOURCE_DIR", LQ_BINARY_DIR "/share/lqtoday", 1);
      execl(LQ_BINARY_DIR "/bin/lq-widget", "lq-widget", "--controller", "TestWidgetController", "--script", "-", nullptr);
      // Reached when execl fails. _exit leaves out the exit handlers and buffered output inherited
      // from the test process, which would otherwise run twice.
      _exit(127);
    }
    // The parent gives up the child's ends; with out[1] or err[1] still open here, reading would
    // not reach the end of the stream after the child exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    input_ = fdopen(in[1], "w");
    output_ = fdopen(out[0], "r");
    errors_ = fdopen(err[0], "r");
  }
  // Closing the input comes first, since the child reads until it ends and waiting before that
  // could block for good. After finish() the input is null and exited_ is set, so neither step is
  // repeated.
  ~WidgetProcess() {
    if (input_ != nullptr) fclose(input_);
    if (pid_ > 0 && !exited_) waitpid(pid_, nullptr, 0);
    if (output_ != nullptr) fclose(output_);
    if (errors_ != nullptr) fclose(errors_);
  }

  void send(const std::string& line) {
    fputs((line + "\n").c_str(), input_);
    // A stream on a pipe is buffered in blocks; without the flush the line would stay here while
    // the test waits for its answer.
    fflush(input_);
  }
  std::string readLine() { return readFrom(output_); }
  std::string readError() { return readFrom(errors_); }
  // Ends the script and returns the exit code, or -1 if the process did not exit normally. The
  // output streams stay open, so what was written before the exit can still be read.
  int finish() {
    fclose(input_);
    input_ = nullptr;
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Stops at a newline or at the end of the stream and drops the newline. An empty result can
  // therefore mean an empty line or no more output.
  static std::string readFrom(FILE* stream) {
    std::string line;
    for (int c = fgetc(stream); c != EOF && c != '\n'; c = fgetc(stream)) line.push_back(static_cast<char>(c));
    return line;
  }
  pid_t pid_ = -1;
  bool exited_ = false;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
  FILE* errors_ = nullptr;
};

TEST(LqWidgetScript, RoundTripThroughAPipe) {
  WidgetProcess widget;
  // Each answer arrives before the next line is written: the script runs as it is read.
  widget.send("echo started");
  ASSERT_EQ(widget.readLine(), "started");

  widget.send("open");
  widget.send("type 12a");
  widget.send("key Tab");
  widget.send("type gr");
  widget.send("dump");
  // Relies on dump writing its JSON on a single line.
  nlohmann::json state = nlohmann::json::parse(widget.readLine());
  EXPECT_EQ(state["controller"]["viewMode"], 1);
  EXPECT_EQ(state["controller"]["sourceAmountValue"], "12a") << "the test controller keeps whatever is typed";
  EXPECT_EQ(state["focus"], "descriptionComboBox") << "Tab skips the hidden destination amount";
  EXPECT_EQ(state["fieldEditor"]["string"], "gr");
  EXPECT_EQ(state["controls"]["mainView"]["hidden"], false);
  EXPECT_EQ(state["controls"]["sourceAmountTextField"]["text"], "12a");
  EXPECT_EQ(state["constraints"].size(), 36u);
  // The widget's own combo box offers the candidate row; the test controller fills no list, so it is empty.
  EXPECT_EQ(state["candidates"]["candidates"], nlohmann::json::array());
  EXPECT_EQ(state["candidates"]["selectedRange"], nlohmann::json::array({2, 0}));

  widget.send("click cancelButton");
  widget.send("dump");
  state = nlohmann::json::parse(widget.readLine());
  EXPECT_EQ(state["controller"]["viewMode"], 0);
  EXPECT_EQ(state["controls"]["mainView"]["hidden"], true);
  EXPECT_EQ(widget.finish(), 0);
}

TEST(LqWidgetScript, ABadLineStopsTheScriptWithItsNumber) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"frobnicate", "script:2: unknown command 'frobnicate'"},
      {"click doneButton", "script:2: 'doneButton' is not shown"},
      {"type 5", "script:2: no field is being edited"},
      {"key Tab Spacebar", "script:2: unknown key 'Spacebar'"},
      {"type \"unterminated", "script:2: unterminated quoted text"},
  };
  // Each case needs a new process, because the bad line ends the run with exit code 2.
  for (const Case& c : cases) {
    WidgetProcess widget;
    widget.send("# a comment counts as a line");
    widget.send(c.line);
    widget.send("echo never");
    EXPECT_EQ(widget.finish(), 2) << c.line;
    EXPECT_EQ(widget.readError(), c.message);
    EXPECT_EQ(widget.readLine(), "") << "nothing after the bad line runs";
  }
}

}  // namespace
