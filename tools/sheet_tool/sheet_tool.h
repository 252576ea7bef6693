// The commands of kovalin-sheet. Each returns the process's exit code: 0 done, 1 the file could
// not be loaded or written, 2 a usage error.
#pragma once

int RunInfo(int argc, char** argv);
int RunExport(int argc, char** argv);
