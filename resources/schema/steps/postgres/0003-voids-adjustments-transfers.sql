-- Rows that are not till operations: TransKind 0 a till operation (every
-- older row), 1 a void of LinkedTransID, 2 a manual adjustment, 3 and 4 the
-- two halves of a card replacement (out of the old card, into the new one,
-- each linked to the other). Reason and the approver say why and who allowed it.
ALTER TABLE TransTab ADD COLUMN TransKind INTEGER NOT NULL DEFAULT 0;
ALTER TABLE TransTab ADD COLUMN LinkedTransID INTEGER;
ALTER TABLE TransTab ADD COLUMN Reason TEXT;
ALTER TABLE TransTab ADD COLUMN ApproverID INTEGER;
ALTER TABLE TransTab ADD COLUMN Approver TEXT;
-- A row is voided at most once, whichever PC tries first.
CREATE UNIQUE INDEX TransTab_OneVoid ON TransTab (LinkedTransID) WHERE TransKind = 1;
CREATE INDEX TransTab_LinkedTransID ON TransTab (LinkedTransID);
DROP VIEW vTransTab;
CREATE VIEW vTransTab AS
  SELECT t.TransID, t.sDate, t.RetailerNum, t.CardSerial, t.CustomerNum, t.Point, t.SumAmount, t.Amount,
         t.PosReceiptNum, t.AuthorizationNum, t.Cashier, t.CashierID,
         c.FirstName, c.LastName, c.AvailableAmount, c.LoyaltyPoint,
         t.TransKind, t.LinkedTransID, t.Reason, t.ApproverID, t.Approver
  FROM TransTab t LEFT JOIN Card c ON c.CardSerial = t.CardSerial;
