// vna_cli.h - the steps of vna-cli, so that tests can drive the tool in-process.
//
//   int rc = vna_cli(argc, argv, stdout, stderr, stdin);   // 0 ok, 1 a step failed, 2 usage
//
// vna_cli checks every argument first (a reason and the usage on err, status 2, nothing run),
// starts vna_task on its own thread, applies the options, runs every step through
// vna_post_command and the instrument globals, then ends the task (command 13) and joins it.
// Each step prints the line of its own outcome on out: the status text for steps that post a
// command (a scan adds "points=N ms=T"), "exported N points to FILE", the "RLC ..." line; wait
// prints nothing. Explanations (why a device cannot be opened, a recall's range) go to err.
#pragma once

#include <cstdio>

// Exit statuses.
constexpr int VNA_CLI_OK = 0;
constexpr int VNA_CLI_FAILED = 1;
constexpr int VNA_CLI_USAGE = 2;

int vna_cli(int argc, char** argv, FILE* out, FILE* err, FILE* in);

// 1 when the text is one of the instrument's failure messages.
int vna_status_is_failure(const char* text);
