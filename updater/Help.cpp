/*
 * Builds the Help box from template IDD_HELP and leaves closing to CDialog.
 */
#include "updater/Help.h"

CHelpDlg::CHelpDlg(CWnd* parent) : CDialog(CHelpDlg::IDD, parent) {}
