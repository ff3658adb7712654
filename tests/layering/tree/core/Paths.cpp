#include "core/Paths.h"
#include "platform/Files.h"
#include "search/ResultRows.h"
// #include "mainwindow/MainWindow.h" is only mentioned here
#  include  <criteria/SearchForm.h>
