#pragma once
// The settings-centre test of the DPI test hot keys (F1): opens a new
// settings centre, logs its fonts and widgets, and saves a picture of every
// page in the data folder. GUI thread.

// Nothing but a log line when no settings centre is installed.
void runSettingsCentreTest();
