// Placeholder for the completion cell until it is written.
#include "entry/LQMacComboBoxCell.h"
