-- Points that expire. Every credit of points (an award, an adjustment, the
-- points arriving on a replacement card, a balance held before expiry
-- existed) is a lot with its own last day; whatever takes points (a
-- redemption, an expiry, a void of an award, a replacement leaving a card)
-- draws from lots, soonest-expiring first, and says which in PointDraw, so
-- that a void can give the points back to the lots they came from.
-- ExpiresOn is the last day the points can be used (a DATE); NULL never.
-- Perpetual marks points given explicitly without expiry (an adjustment
-- that says so): turning the rule on later does not date them.
CREATE TABLE PointLot (
  LotID SERIAL PRIMARY KEY,
  CardSerial TEXT NOT NULL,
  TransID INTEGER,
  Point NUMERIC(14,2) NOT NULL,
  PointLeft NUMERIC(14,2) NOT NULL,
  ExpiresOn DATE,
  Perpetual INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX PointLot_Card ON PointLot (CardSerial, ExpiresOn) WHERE PointLeft > 0;
CREATE INDEX PointLot_Expires ON PointLot (ExpiresOn) WHERE PointLeft > 0;
CREATE INDEX PointLot_TransID ON PointLot (TransID);
CREATE TABLE PointDraw (
  TransID INTEGER NOT NULL,
  LotID INTEGER NOT NULL,
  Point NUMERIC(14,2) NOT NULL,
  PRIMARY KEY (TransID, LotID)
);
CREATE INDEX PointDraw_LotID ON PointDraw (LotID);
-- What each card holds today becomes one lot without a date (held before
-- expiry existed); turning the rule on dates it.
INSERT INTO PointLot (CardSerial, TransID, Point, PointLeft, ExpiresOn, Perpetual)
  SELECT CardSerial, NULL, LoyaltyPoint, LoyaltyPoint, NULL, 0 FROM Card WHERE LoyaltyPoint > 0 AND CardSerial IS NOT NULL;
