* ORDPOST.PRG - post the day's orders
SET TALK OFF
USE ORDERS
GO TOP
DO WHILE .NOT. EOF()
   IF POSTED
      SKIP
      LOOP
   ENDIF
*\ ORDPOS09 01 09/08/89 PZ Correct to set single true
   REPLACE SINGLE WITH .T.
   REPLACE POSTED WITH .T.
   SKIP
ENDDO
USE
RETURN
