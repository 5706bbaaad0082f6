# The default menu of Drafter, in the menu language of README.md beside this file.
group = DRAFTER

:: buttons BUTTONS1
# Button 1 picks; the others:
;
^C^C
-

:: pulldown FILE
named as POP1
^ID_FILE^ [&File]
^ID_NEW^ [&New...] ^C^CNEW
^ID_OPEN^ [&Open...] ^C^COPEN
^ID_SAVE^ [&Save] ^C^CSAVE
^ID_SAVEAS^ [Save &As...] ^C^CSAVEAS
{separator} [-]
{popup} ^ID_EXPORT^ [&Export]
^ID_PLOT^ [&Plot...] ^C^CPLOT
{end} ^ID_INTERCHANGE^ [&Interchange File...] ^C^CEXPORTTAGGED
{separator} [-]
^ID_QUIT^ [E&xit] ^C^CQUIT

:: pulldown EDIT
named as POP2
^ID_EDIT^ [&Edit]
^ID_UNDO^ [&Undo] ^C^CU
^ID_REDO^ [&Redo] ^C^CREDO
{separator} [-]
^ID_ERASE^ [&Erase] ^C^CERASE
^ID_COPY^ [&Copy] ^C^CCOPY
^ID_MOVE^ [&Move] ^C^CMOVE

:: pulldown DRAW
named as POP3
^ID_DRAW^ [&Draw]
^ID_LINE^ [&Line] ^C^CLINE
{popup} ^ID_CIRCLES^ [&Circle]
^ID_CIRCLE_CR^ [Center, &Radius] ^C^CCIRCLE
{end} ^ID_CIRCLE_3P^ [&3 Points] ^C^CCIRCLE;3P
{popup} ^ID_ARCS^ [&Arc]
{end} ^ID_ARC_3P^ [&3 Points] ^C^CARC
^ID_TEXT^ [&Text] ^C^CTEXT

:: screen MAIN
named as S
[DRAFTER] ^C^C$S=MAIN
---
[DRAW] $S=DRAW
[EDIT] $S=EDIT
---
[SAVE] ^C^CSAVE

*DRAW 2
[LINE] ^C^CLINE
[CIRCLE] ^C^CCIRCLE
[ARC] ^C^CARC
---
[MAIN] $S=MAIN

*EDIT 3
[ERASE] ^C^CERASE
[COPY] ^C^CCOPY
[MOVE] ^C^CMOVE
---
[MAIN] $S=MAIN

:: keys
^ID_NEW^ ctrl+"N"
^ID_OPEN^ ctrl+"O"
^ID_SAVE^ ctrl+"S"
^ID_UNDO^ ctrl+"Z"
ctrl+"F1" HELP

:: toolbars
bar ^Standard^ [Standard] 1 1 0
button ^ID_NEW^ [New] [New drawing] [NEW] ^C^CNEW
button ^ID_OPEN^ [Open] [Open a drawing] [OPEN] ^C^COPEN
button ^ID_SAVE^ [Save] [Save the drawing] [SAVE] ^C^CSAVE
space
button ^ID_UNDO^ [Undo] [Undo the last command] [U] ^C^CU
bar ^Draw^ [Draw] 1 1 0
button ^ID_LINE^ [Line] [Draws lines] [LINE] ^C^CLINE
button ^ID_CIRCLE_CR^ [Circle] [Draws a circle] [CIRCLE] ^C^CCIRCLE
button ^ID_ARC_3P^ [Arc] [Draws an arc] [ARC] ^C^CARC
bar ^Properties^ [Properties] 1 1 0
builtin 1
builtin 2
builtin 3

:: tags
^ID_NEW^ Starts a new drawing
^ID_OPEN^ Opens a drawing file
^ID_SAVE^ Saves the drawing
^ID_QUIT^ Ends the program
^ID_LINE^ Draws straight line segments
^ID_CIRCLE_CR^ Draws a circle from its center and radius
