-- Cards brought in from another programme's file, one row per card, written
-- in the same transaction as the card and its opening rows: an import run
-- again (the same file, a longer copy of it, or after a stop, a kill or a
-- lost server) skips every card it already brought in.
CREATE TABLE CardImport (
  CardSerial TEXT NOT NULL PRIMARY KEY,
  FileName TEXT NOT NULL,
  FileRow INTEGER NOT NULL,
  AvailableAmount NUMERIC(14,2) NOT NULL,
  LoyaltyPoint NUMERIC(14,2) NOT NULL,
  Imported TIMESTAMP(0) NOT NULL,
  OperatorID INTEGER
);
-- What a log row records besides a log-in: an import's file and counts.
ALTER TABLE tblUsersLog ADD COLUMN Detail TEXT;
