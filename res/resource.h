// Identifiers of the program's resources and of the controls on its dialogs.
#pragma once

#define IDR_MAINFRAME 128  // the application icon

// Main window, template 102.
#define IDD_MAIN 102
#define IDC_TREE 1000
#define IDC_PREVIEW 1001
#define IDC_NUDGE_UP 1002
#define IDC_NUDGE_LEFT 1003
#define IDC_NUDGE_RIGHT 1004
#define IDC_NUDGE_DOWN 1005
#define IDC_CENTER_X 1006
#define IDC_CENTER_Y 1007
#define IDC_CROSS_HORIZONTAL 1008
#define IDC_CROSS_VERTICAL 1009
#define IDC_ADD_IMAGE 3
#define IDC_CREATE_PATCH 4
#define IDC_ADD_ANIMATION 5
#define IDC_OPEN_PATCH 6
#define IDC_SAVE_PROJECT 7
#define IDC_ONION_SKIN 1011
#define IDC_PLAY 1012

// Add New Animation dialog, template 130.
#define IDD_NEW_ANIM 130
#define IDC_ANIM_NAME 1009
#define IDC_BLOCK_NUMBER 1010
