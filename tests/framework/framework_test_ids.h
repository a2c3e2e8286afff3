// Resource ids of the framework tests' dialog templates (shared with the resource script).
#pragma once

#define IDD_DATA 100
#define IDC_NAME 1001
#define IDC_FLAG 1002
#define IDC_OWNER_DRAWN 1003
