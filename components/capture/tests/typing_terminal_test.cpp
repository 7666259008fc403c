// Terminal commands and dictated text on the key thread, and the shell
// helpers behind them.

#include <gtest/gtest.h>

#include "pavix/capture/keys.h"
#include "pavix/capture/typing/runs.h"
#include "pavix/capture/typing/text.h"
#include "support/keys_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using namespace pavix::win32;

// --- Shell helpers --------------------------------------------------------------------------

TEST(ShellPrompts, StripShellPrompt) {
    struct Case {
        std::string_view line;
        std::optional<std::string_view> prompt;
        ShellKind kind;
        std::string_view command;
    };
    const Case cases[] = {
        {R"(PS C:\work> git status)", R"(PS C:\work> )", ShellKind::powershell, "git status"},
        {"PS >x>", std::nullopt, ShellKind::unknown, ""},
        {R"(C:\work>dir)", R"(C:\work>)", ShellKind::cmd, "dir"},
        {R"(c:\work> dir)", R"(c:\work> )", ShellKind::cmd, "dir"},
        {R"(\\server\share>dir)", R"(\\server\share>)", ShellKind::cmd, "dir"},
        {R"(C:\a"b>dir)", std::nullopt, ShellKind::unknown, ""},
        {"$", "$", ShellKind::bash, ""},
        {"$ ", "$ ", ShellKind::bash, ""},
        {"# ", "# ", ShellKind::bash, ""},
        {"$ ls -l", "$ ", ShellKind::bash, "ls -l"},
        {"user@pc:~/src$ make", "user@pc:~/src$ ", ShellKind::bash, "make"},
        {"root@pc:/# ", "root@pc:/# ", ShellKind::bash, ""},
        {"user@pc:~/a$b$ x", "user@pc:~/a$b$ ", ShellKind::bash, "x"},
        {"me @pc:~$ x", std::nullopt, ShellKind::unknown, ""},
        {"Continue? [y/N]: y", std::nullopt, ShellKind::unknown, ""},
        {"$x", std::nullopt, ShellKind::unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto got = strip_shell_prompt(c.line);
        ASSERT_EQ(got.has_value(), c.prompt.has_value());
        if (!got) continue;
        EXPECT_EQ(got->prompt, *c.prompt);
        EXPECT_EQ(got->kind, c.kind);
        EXPECT_EQ(got->command, c.command);
    }
}

TEST(ShellPrompts, ConsoleProgramsMaskedTextAndLanguages) {
    EXPECT_EQ(shell_kind_of_exe("PWSH.EXE"), ShellKind::powershell);
    EXPECT_EQ(shell_kind_of_exe("cmd.exe"), ShellKind::cmd);
    EXPECT_EQ(shell_kind_of_exe("wsl.exe"), ShellKind::bash);
    EXPECT_EQ(shell_kind_of_exe("conhost.exe"), ShellKind::unknown);
    EXPECT_EQ(command_language(ShellKind::unknown, TerminalKind::console, "pwsh.exe"), "powershell");
    EXPECT_EQ(command_language(ShellKind::unknown, TerminalKind::vte, "pwsh.exe"), "plain");
    EXPECT_EQ(command_language(ShellKind::unknown, TerminalKind::windows_terminal, "cmd.exe"), "plain");
    EXPECT_EQ(command_language(ShellKind::bash, TerminalKind::console, "cmd.exe"), "bash");
    EXPECT_EQ(command_language(ShellKind::unknown, TerminalKind::console, std::nullopt), "plain");

    EXPECT_TRUE(is_masked_text("Password: \u2022\u2022\u2022\u2022"));
    EXPECT_TRUE(is_masked_text("****"));
    EXPECT_TRUE(is_masked_text("PIN:\u25CF\u25CF "));
    EXPECT_FALSE(is_masked_text("Password: "));
    EXPECT_FALSE(is_masked_text("Password: ab**"));
}

TEST(ShellPrompts, OutputKeeps200LinesAnd16384Bytes) {
    const std::vector<std::string> many(250, "line");
    const JoinedOutput first = join_command_output(many);
    EXPECT_EQ(std::count(first.text.begin(), first.text.end(), '\n'), 199);
    EXPECT_TRUE(first.shortened);
    const std::vector<std::string> long_line{std::string(16'385, 'x'), "after"};
    EXPECT_EQ(join_command_output(long_line).text, "");
    EXPECT_TRUE(join_command_output(long_line).shortened);
    const std::vector<std::string> fits{std::string(16'383, 'x'), "", "y"};
    const JoinedOutput exact = join_command_output(fits);
    EXPECT_EQ(exact.text.size(), 16'384u);
    EXPECT_TRUE(exact.shortened);
    EXPECT_FALSE(join_command_output(std::vector<std::string>(200, "l")).shortened);
}

TEST(ShellPrompts, TheCommandLineIsFoundInTheTerminalsText) {
    // An 80-column console wraps a long command; the lines are joined first.
    const std::string wrapped = std::string(R"(C:\work>echo )") + std::string(67, 'a');
    const auto pad = [](std::string s) { return s + std::string(80 - s.size(), ' '); };
    const std::string screen =
        wrapped + "\n" + pad("bbbb") + "\n" + pad(std::string(67, 'a') + "bbbb") + "\n" + pad(R"(C:\work>)");
    const auto found = find_command_capture(screen, std::string(R"(C:\work>echo aaa)"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->command, "echo " + std::string(67, 'a') + "bbbb");
    EXPECT_EQ(found->output, (std::vector<std::string>{pad(std::string(67, 'a') + "bbbb")}));
    EXPECT_EQ(found->kind, ShellKind::cmd);

    // The line the user typed on scrolled away: the output from the top, incomplete.
    const auto scrolled = find_command_capture("out 1\nout 2\n$ ", std::string("$ make"));
    ASSERT_TRUE(scrolled);
    EXPECT_EQ(scrolled->command, "make");
    EXPECT_EQ(scrolled->output, (std::vector<std::string>{"out 1", "out 2"}));
    EXPECT_TRUE(scrolled->incomplete);
    EXPECT_FALSE(find_command_capture("  \n", std::string("$ x")));
    EXPECT_FALSE(find_command_capture("no prompt here", std::nullopt));
}

// --- Terminal commands end to end ------------------------------------------------------------

class TerminalCommands : public test_support::KeysFixture {
protected:
    TerminalCommands() {
        console_ = desktop_.open_window({.class_name = "ConsoleWindowClass",
                                         .title = "Command Prompt",
                                         .bounds = {0, 0, 800, 600},
                                         .pid = cmd_pid_});
        text_ = add(desktop_.window_element(console_),
                    {.control_type = UIA_DocumentControlTypeId, .bounds = {0, 0, 800, 600}, .text = ""});
    }
    void screen(std::vector<std::string> lines) {
        desktop_.update_element(text_, [&](ElementDesc& d) { d.visible_text = std::move(lines); });
    }
    // The prompt read first, then the command typed and echoed, then Enter.
    void enter_command(std::string_view prompt, std::string_view command) {
        screen({std::string(prompt)});
        type(command.substr(0, 1), console_);
        pass(200ms);
        screen({std::string(prompt) + std::string(command)});
        type(command.substr(1), console_);
        pass(300ms);
        press(VK_RETURN, console_);
        pass(200ms);
    }
    // A pending command set up directly: the line being typed and the terminal's text afterwards.
    std::vector<PipelineFact> finish(std::string line_before, std::string typed_line, std::string final_text,
                                     std::uint64_t typed = 3) {
        worker().terminal = TerminalWatch{.prompt_line = std::move(line_before), .window = console_};
        worker().terminal->pending_command = PendingCommand{.baseline_text = std::move(typed_line),
                                                            .prompt_line = worker().terminal->prompt_line,
                                                            .started_at = now(),
                                                            .typed_chars = typed,
                                                            .enter_tick = tick_now()};
        std::vector<std::string> lines;
        std::string_view rest = final_text;
        while (!rest.empty()) {
            const auto nl = rest.find('\n');
            lines.emplace_back(rest.substr(0, nl));
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        }
        screen(std::move(lines));
        finish_terminal_command(worker(), now());
        return records();
    }

    DWORD cmd_pid_ = desktop_.add_process({.exe_path = R"(C:\Windows\System32\cmd.exe)"});
    HWND console_;
    ElementId text_;
};

TEST_F(TerminalCommands, DirAndEnterGiveACommandRecordOnceTheOutputSettles) {
    start();
    worker().include_output = true;
    const Tick before_enter = tick_now();
    enter_command(R"(C:\work>)", "dir");
    ASSERT_TRUE(worker().terminal);
    ASSERT_TRUE(worker().terminal->pending_command);
    EXPECT_EQ(worker().terminal->pending_command->typed_chars, 3u);
    EXPECT_TRUE(tick_difference(worker().terminal->pending_command->enter_tick, before_enter) > 0);
    screen({R"(C:\work>dir)", " Volume in drive C", "notes.txt", "", R"(C:\work>)"});
    pass(400ms);
    EXPECT_TRUE(records().empty()) << "not settled yet";
    const auto recs = records_of<CommandRecord>(500ms);
    ASSERT_EQ(recs.size(), 1u);
    const std::string json = record_json(recs[0]);
    EXPECT_TRUE(json.starts_with(R"({"kind":"command","id":281474976710656,"tickMs":)")) << json;
    EXPECT_TRUE(json.ends_with(R"("terminal":"console","language":"cmd","command":"dir",)"
                               R"("output":" Volume in drive C\nnotes.txt","outputShortened":false,)"
                               R"("checkScreenshot":false})"))
        << json;
    EXPECT_EQ(worker().terminal->prompt_line, R"(C:\work>)");
}

TEST_F(TerminalCommands, TypingAgainFinishesThePendingCommandFirstAndArrowsOnlyScheduleAReading) {
    start();
    enter_command("$ ", "ls");
    screen({"$ ls", "a.txt", "$ "});
    pass(100ms);
    press(VK_LEFT, console_);
    pass(200ms);
    EXPECT_TRUE(records().empty());
    ASSERT_TRUE(worker().terminal->pending_command) << "an arrow finishes nothing";
    EXPECT_TRUE(worker().terminal->first_read_due);
    type("x", console_);
    const auto recs = records_of<CommandRecord>(200ms);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].command, "ls");
    EXPECT_EQ(recs[0].language, "bash");
    EXPECT_EQ(recs[0].output, std::nullopt);
    EXPECT_EQ(worker().terminal->typed_chars, 1u);
}

TEST_F(TerminalCommands, AStillRunningCommandIsRecordedAfterSixtySeconds) {
    start();
    worker().include_output = true;
    enter_command("$ ", "top");
    for (int i = 0; i < 236; ++i) {
        screen({"$ top", "frame " + std::to_string(i)});
        pass(250ms);
        ASSERT_TRUE(records().empty()) << i;
    }
    const auto recs = records_of<CommandRecord>(1000ms);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].command, "top");
    EXPECT_FALSE(recs[0].output_shortened);
}

TEST_F(TerminalCommands, WhatTheFinishedCommandRecords) {
    patterns_ = {"tax reference"};
    start();
    struct Case {
        std::string name;
        std::string line_before;
        std::string typed_line;
        std::string final_text;
        bool include_output;
        std::optional<std::string> command;  // a command record with this command
        std::optional<std::string> answer;   // a typing record with this text
        std::optional<std::string> output;
    };
    const Case cases[] = {
        {"no echo", "Password:", "Password:", "Password:\n$ ", true, std::nullopt, std::nullopt, std::nullopt},
        {"bullets", "Password:", "Password: \u2022\u2022\u2022\u2022", "Password: \u2022\u2022\u2022\u2022\n$ ", true,
         std::nullopt, std::nullopt, std::nullopt},
        {"an answer", "Continue? [y/N]:", "Continue? [y/N]: y", "Continue? [y/N]: y\ndone", true, std::nullopt, "y",
         std::nullopt},
        {"an organisation's secret label", "Tax reference:", "Tax reference: 12345", "Tax reference: 12345\nok", true,
         std::nullopt, std::nullopt, std::nullopt},
        {"output off", "$ ", "$ login --password=hunter22", "$ login --password=hunter22\nwelcome\n$ ", false,
         "login --password=\u2022\u2022\u2022\u2022", std::nullopt, std::nullopt},
        {"output scanned", "$ ", "$ cat .env", "$ cat .env\nDB_PASSWORD=s3cr3tvalue\n$ ", true, "cat .env",
         std::nullopt, "DB_PASSWORD=\u2022\u2022\u2022\u2022"},
        {"the command's secret in the output", "$ ", "$ login --password=hunter22",
         "$ login --password=hunter22\nhello hunter22\n$ ", true, "login --password=\u2022\u2022\u2022\u2022",
         std::nullopt, "hello \u2022\u2022\u2022\u2022"},
        {"sensitive values", "$ ", "$ mail bob@example.com", "$ mail bob@example.com\nsent to bob@example.com\n$ ",
         true, "mail \u2022\u2022\u2022\u2022.com", std::nullopt, "sent to \u2022\u2022\u2022\u2022.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        worker().include_output = c.include_output;
        const auto facts = finish(c.line_before, c.typed_line, c.final_text);
        std::vector<CommandRecord> commands;
        std::vector<TypingRecord> answers;
        for (const auto& fact : facts) {
            if (const auto* r = std::get_if<CommandRecord>(&fact.record.value)) commands.push_back(*r);
            if (const auto* r = std::get_if<TypingRecord>(&fact.record.value)) answers.push_back(*r);
        }
        ASSERT_EQ(commands.size(), c.command ? 1u : 0u);
        ASSERT_EQ(answers.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(answers[0].text, *c.answer);
        }
        if (!c.command) continue;
        EXPECT_EQ(commands[0].command, *c.command);
        EXPECT_EQ(commands[0].output, c.output);
        EXPECT_FALSE(commands[0].output_shortened);
        // The terminal shows its secrets; they are read off the screenshot and covered.
        EXPECT_FALSE(commands[0].check_screenshot);
    }

    // A secret the screenshot's reading does not find stays on it: a person checks it.
    desktop_.set_ocr({.lines = {{.words = {{"welcome", {0, 16, 60, 12}}}}}});
    worker().include_output = false;
    std::vector<CommandRecord> commands;
    for (const auto& fact : finish("$ ", "$ login --password=hunter22", "$ login --password=hunter22\nwelcome\n$ "))
        if (const auto* r = std::get_if<CommandRecord>(&fact.record.value)) commands.push_back(*r);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(commands[0].check_screenshot);
}

TEST_F(TerminalCommands, LongOutputIsShortened) {
    start();
    worker().include_output = true;
    std::string many = "$ seq 250\n";
    for (int i = 1; i <= 250; ++i) many += std::to_string(i) + "\n";
    many += "$ ";
    auto facts = finish("$ ", "$ seq 250", many);
    ASSERT_EQ(facts.size(), 1u);
    const auto& first = std::get<CommandRecord>(facts[0].record.value);
    EXPECT_TRUE(first.output_shortened);
    EXPECT_TRUE(first.output->ends_with("\n200"));
    facts = finish("$ ", "$ big", "$ big\n" + std::string(16'385, 'x') + "\n$ ");
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(std::get<CommandRecord>(facts[0].record.value).output, "");
    EXPECT_TRUE(std::get<CommandRecord>(facts[0].record.value).output_shortened);
}

// --- Dictation -------------------------------------------------------------------------------

class Dictation : public test_support::KeysFixture {
protected:
    FieldSession session(std::string start_text, bool possible = true) {
        return FieldSession{.element = edit("Note"),
                            .start_text = std::move(start_text),
                            .opened = now(),
                            .window = window_,
                            .start_tick = tick_now(),
                            .watch_from_tick = tick_now() - 1000,
                            .dictation_possible = possible};
    }
    std::vector<TypingRecord> emit(const FieldSession& s, std::string after, SessionEndReason reason = {}) {
        emit_dictated_text(worker(), s, {.text = std::move(after), .time = now(), .tick = tick_now()}, reason);
        return records_of<TypingRecord>(0ms);
    }
};

TEST_F(Dictation, TheInsertedWordsAreRecordedWhenDictationWasPossible) {
    start();
    struct Case {
        std::string before;
        std::string after;
        bool possible;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"hello wrld", "hello world", true, "world"},
        {"cat", "cats", true, std::nullopt},
        {"", "Buy milk", true, "Buy milk"},
        {"", "Buy milk", false, ""},
        {"", "mail bob@example.com", true, "mail \u2022\u2022\u2022\u2022.com"},
        {"", std::string(2'500, 'w'), true, std::string(2'000, 'w')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.substr(0, 20));
        const auto recs = emit(session(c.before, c.possible), c.after);
        ASSERT_EQ(recs.size(), c.text ? 1u : 0u);
        if (!c.text) continue;
        EXPECT_EQ(recs[0].text, *c.text);
        EXPECT_EQ(recs[0].element, edit("Note"));
        EXPECT_EQ(recs[0].form, TypingRecord::Form::text);
    }
}

TEST_F(Dictation, PasswordWindowsAndPausedSessionsGiveNoRecord) {
    start();
    desktop_.set_title(window_, "Enter password");
    EXPECT_TRUE(emit(session(""), "hunter2").empty());
    desktop_.set_title(window_, "Notes");
    pass(2100ms);  // the window cache forgets the title
    worker().password_window = window_;
    EXPECT_TRUE(emit(session(""), "hunter2").empty());
    worker().password_window.reset();
    ASSERT_EQ(emit(session(""), "hello").size(), 1u);

    const FieldSession paused_start = [&] {
        (void)machine_.lock()->transition_pause(PauseReason::User{}, tick_now());
        pass(50ms);
        return session("");
    }();
    pass(50ms);
    (void)machine_.lock()->transition_resume(tick_now());
    pass(50ms);
    EXPECT_TRUE(emit(paused_start, "hello").empty());
    EXPECT_TRUE(emit(session(""), "hello", {.mode = 1, .tick = tick_now()}).size() == 1u);
}

TEST_F(Dictation, ClicksAndUnreadableReportsDuringTheSessionEmptyTheText) {
    start();
    struct Case {
        std::int32_t interruption_after_start;  // ms after the watch began; none below 0
        std::uint8_t mode;
        std::int32_t end_after_start;
        bool overflow;
        bool shown;
    };
    const Case cases[] = {
        {-1, 2, 0, false, true},       {500, 2, 0, false, false},
        {500, 1, 0, false, false},     {1950, 0, 2000, false, true},  // within the 100 ms before the ending click
        {1850, 0, 2000, false, false}, {-1, 2, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interruption_after_start);
        const FieldSession s = session("");
        worker().interruption_ticks.clear();
        worker().interruption_overflow.reset();
        if (c.interruption_after_start >= 0)
            worker().interruption_ticks.push_back(s.watch_from_tick + static_cast<Tick>(c.interruption_after_start));
        if (c.overflow) worker().interruption_overflow = s.watch_from_tick;
        const SessionEndReason reason{.mode = c.mode, .tick = s.watch_from_tick + static_cast<Tick>(c.end_after_start)};
        const auto recs = emit(s, "Buy milk", reason);
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].text, c.shown ? "Buy milk" : "");
    }
}

TEST_F(Dictation, TheVisibleDictationPanelLetsTheWatchedFieldsNewTextBeRecorded) {
    for (const bool panel : {true, false}) {
        SCOPED_TRACE(panel);
        const ElementId note = add(top_, {.control_type = UIA_EditControlTypeId,
                                          .name = "Note",
                                          .class_name = "Edit",
                                          .bounds = {10, 10, 200, 30},
                                          .value = ""});
        desktop_.focus_element(note);
        HWND host{};
        if (panel) {
            const DWORD host_pid = desktop_.add_process({.exe_path = R"(C:\Windows\SystemApps\TextInputHost.exe)"});
            host = desktop_.open_window({.title = "Dictation", .bounds = {300, 500, 600, 560}, .pid = host_pid});
        }
        start();
        focus(edit("Note", {10, 10, 200, 30}), window_, app_);
        pass(200ms);
        ASSERT_TRUE(worker().field_session);
        EXPECT_EQ(worker().field_session->dictation_possible, panel);
        desktop_.update_element(note, [](ElementDesc& d) { d.value = "buy milk"; });
        focus(edit("Other", {10, 40, 200, 60}), window_, app_);
        const auto recs = records_of<TypingRecord>(200ms);
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].text, panel ? "buy milk" : "");
        desktop_.remove_element(note);
        if (host) desktop_.close_window(host);
    }
}

}  // namespace
}  // namespace pavix::capture
