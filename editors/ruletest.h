#pragma once
#include <QString>

class TCjEditor;

// Runs the step test of the named test button of the collection rule editor (TB2_1 ... TB13_1,
// btn_TestMrange, btn_TestMlistfx, btn_TestMlisturl) on the rule being edited, or opens the
// regex test tool for "btn_testtool".  A test runs as a job: workflag is set while it runs and
// cleared on every path; closing its log or input window stops it.
void cj_runtest(TCjEditor *editor, const QString &button);
