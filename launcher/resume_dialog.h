// CResumeDlg: asks whether the download resumes the data an earlier run left. Yes
// answers 1, No 0; Enter, Escape and closing keep the answer 1 (resume).
#pragma once
#include "framework/dialog.h"
#include "framework/standard_controls.h"

class CResumeDlg : public CDialog {
 public:
  explicit CResumeDlg(const char* title, CWnd* parent = nullptr);

  int Answer() const { return answer_; }
  int ApplyToAll() const { return applyToAll_; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  CString title_;
  CString text_;
  CButton applyToAllBox_;
  int applyToAll_ = BST_CHECKED;
  int answer_ = 1;
};
