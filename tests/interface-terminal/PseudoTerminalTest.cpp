// The pseudo-terminal helper itself: the child really owns the pty.
#include "tests/support/PseudoTerminal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(PseudoTerminal, ChildHasThePtyAsControllingTerminal) {
  auto pty = PseudoTerminal::Fork([] {
    // Each check returns its own number, so an unexpected exit status below tells which step
    // failed.
    int tty = ::open("/dev/tty", O_RDWR);
    if (tty < 0) return 3;
    // Our own session, and the terminal's foreground group is ours.
    if (::getsid(0) != ::getpid() || ::tcgetpgrp(tty) != ::getpgrp()) return 4;
    char line[16] = {};
    if (::write(tty, "ready\r\n", 7) != 7) return 6;
    ssize_t n = ::read(tty, line, sizeof line - 1);  // canonical mode: one line
    // The Enter sent as \r reaches the reader as \n under the terminal's usual input translation,
    // so "ok" makes 3 bytes.
    return n == 3 && std::string(line) == "ok\n" ? 0 : 5;
  });
  ASSERT_TRUE(pty);
  ASSERT_TRUE(pty->WaitFor("ready"));
  ASSERT_TRUE(pty->Write("ok\r"));
  EXPECT_EQ(pty->WaitForExit(), 0);
  EXPECT_NE(pty->Output().find("ok"), std::string::npos);  // the terminal's own echo
}

TEST(PseudoTerminal, SpawnsCommandsAndReportsSignals) {
  // stty prints rows before columns, so 30 and 100 must read back as "30 100".
  auto pty = PseudoTerminal::Spawn({"sh", "-c", "stty size; echo \"$GREETING\"; exit 7"},
                                   {{"GREETING", "hello there"}}, 30, 100);
  ASSERT_TRUE(pty);
  EXPECT_EQ(pty->WaitForExit(), 7);
  EXPECT_NE(pty->Output().find("30 100"), std::string::npos) << pty->Output();
  EXPECT_NE(pty->Output().find("hello there"), std::string::npos);

  // With exec, sleep takes the shell's place, leaving no shell to outlive the signal or report a
  // status of its own.
  auto sleeper = PseudoTerminal::Spawn({"sh", "-c", "echo started; exec sleep 60"});
  ASSERT_TRUE(sleeper);
  ASSERT_TRUE(sleeper->WaitFor("started"));
  ASSERT_TRUE(sleeper->Signal(SIGTERM));
  EXPECT_EQ(sleeper->WaitForExit(), 128 + SIGTERM);
}

TEST(PseudoTerminal, ReadsTheModeFromOutside) {
  // The word is echoed only after stty has run, so waiting for it ensures that Mode() reads the
  // changed settings; sleep then keeps the terminal in use meanwhile.
  auto pty = PseudoTerminal::Spawn({"sh", "-c", "stty -echo; echo changed; exec sleep 60"});
  ASSERT_TRUE(pty);
  ASSERT_TRUE(pty->WaitFor("changed"));
  auto mode = pty->Mode();
  ASSERT_TRUE(mode);
  EXPECT_FALSE(mode->c_lflag & ECHO);
  EXPECT_TRUE(pty->InitialMode().c_lflag & ECHO);
  EXPECT_FALSE(SameTerminalMode(*mode, pty->InitialMode()));
}

}  // namespace
