// Comments of all three kinds, and names that differ only in letter case.
// expect: 3
{ a brace comment
  over two lines }
(* a parenthesis comment with } inside *)
PROCEDURE __Test__;
Var
  Counter: INTEGER;
begin
  counter := 1; // the same variable
  COUNTER := counter + { inline } 2;
  writeln(Counter);
end;
