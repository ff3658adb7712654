// Names are case-blind, so these two routines clash.
// expect compile error 4:11 Identifier redeclared: 'INCLUDE'
procedure Include; begin end;
procedure INCLUDE; begin end;
