* CUSTEDIT.PRG - edit a customer record
* Called from the main menu
SET TALK OFF
SET BELL OFF
USE CUSTOMER INDEX CUSTNO
CLEAR
@ 2,10 SAY "Customer number:" GET mCustNo PICTURE "99999"
READ
SEEK mCustNo
IF EOF()
*\ CUSTED09 02 11/14/89 RK Tell the user when the customer is missing
   @ 20,10 SAY "No customer with that number"
   WAIT
   RETURN
ENDIF
@ 4,10 SAY "Name:    " GET NAME
@ 5,10 SAY "Street:  " GET STREET
@ 6,10 SAY "City:    " GET CITY
@ 7,10 SAY "Credit:  " GET CREDIT PICTURE "99999.99"
READ
*\ CUSTED10 03 12/02/89 RK Refuse a negative credit limit
IF CREDIT < 0
   REPLACE CREDIT WITH 0
ENDIF
USE
RETURN
