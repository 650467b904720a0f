-- The holder's consent to promotional mail (given or withdrawn, when and by
-- whom), the random token that names the card in an unsubscribe request, the
-- day the address bounced permanently (cleared when the address changes) and
-- the erasure of the holder's data. CardConsent keeps every change of the
-- consent, so a copy of the holder's data can show its history.
ALTER TABLE Card ADD COLUMN PromoConsent INTEGER NOT NULL DEFAULT 0;
ALTER TABLE Card ADD COLUMN PromoConsentDate TEXT;
ALTER TABLE Card ADD COLUMN PromoConsentBy TEXT;
ALTER TABLE Card ADD COLUMN UnsubscribeToken TEXT;
ALTER TABLE Card ADD COLUMN EmailBounced TEXT;
ALTER TABLE Card ADD COLUMN Anonymised TEXT;
ALTER TABLE Card ADD COLUMN AnonymisedBy TEXT;
ALTER TABLE Card ADD COLUMN AnonymisedReason TEXT;
CREATE UNIQUE INDEX Card_UnsubscribeToken ON Card (UnsubscribeToken) WHERE UnsubscribeToken IS NOT NULL;
CREATE TABLE CardConsent (
  ConsentID INTEGER PRIMARY KEY AUTOINCREMENT,
  CardID INTEGER NOT NULL,
  CardSerial TEXT,
  Accepted INTEGER NOT NULL,
  Recorded TEXT NOT NULL,
  RecordedBy TEXT,
  Source TEXT,
  Email TEXT
);
CREATE INDEX CardConsent_CardID ON CardConsent (CardID, ConsentID);
-- The cards enrolled before consent was asked: the company chooses once
-- what they get (until then, not accepted).
INSERT INTO Setting (SettingType, SettingValue)
  SELECT 'PROMOCIONES_HASTA', CAST(m AS TEXT) FROM (SELECT MAX(ID) AS m FROM Card) t WHERE m IS NOT NULL;
