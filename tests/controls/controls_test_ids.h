// Resource ids of the controls tests' host dialog (shared with the resource script).
#pragma once

#define IDD_HOST 200
#define IDC_BUTTON 1001
#define IDC_OTHER_BUTTON 1002
#define IDC_DEFAULT_BUTTON 1003
#define IDC_CHECK 1004
#define IDC_PROGRESS 1005
#define IDC_PICTURE 1006
#define IDC_LABEL 1007
#define IDS_TIP 300
