-- A deleted card's history stays in every list and total: the card's columns
-- read as empty instead of the row vanishing.
DROP VIEW vTransTab;
CREATE VIEW vTransTab AS
  SELECT t.TransID, t.sDate, t.RetailerNum, t.CardSerial, t.CustomerNum, t.Point, t.SumAmount, t.Amount,
         t.PosReceiptNum, t.AuthorizationNum, t.Cashier, t.CashierID,
         c.FirstName, c.LastName, c.AvailableAmount, c.LoyaltyPoint
  FROM TransTab t LEFT JOIN Card c ON c.CardSerial = t.CardSerial;
