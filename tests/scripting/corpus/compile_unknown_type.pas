// expect compile error 3:6 Unknown type 'TWidget'
var
  w: TWidget;
