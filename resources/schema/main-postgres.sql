-- Main database, server engine (PostgreSQL). Statements end with ";" at a line end.
CREATE TABLE Card (
  ID SERIAL PRIMARY KEY,
  CardSerial TEXT, CustomerNum TEXT, FirstName TEXT, LastName TEXT, Phone1 TEXT, Age TEXT,
  Address TEXT, Postal TEXT, City TEXT, State TEXT, County TEXT, Email TEXT, pic TEXT,
  AvailableAmount NUMERIC(14,2) NOT NULL DEFAULT 0,
  LoyaltyPoint NUMERIC(14,2) NOT NULL DEFAULT 0,
  SumAmount NUMERIC(14,2) NOT NULL DEFAULT 0,
  IssueDate TIMESTAMP(0), LastVisited TIMESTAMP(0),
  Active INTEGER NOT NULL DEFAULT 0,
  Boletin BOOLEAN NOT NULL DEFAULT FALSE,
  ExpMode INTEGER NOT NULL DEFAULT 0,
  ExpValue INTEGER NOT NULL DEFAULT 0,
  ExpDate TIMESTAMP(0)
);
CREATE UNIQUE INDEX Card_CardSerial ON Card (CardSerial);

CREATE TABLE TransTab (
  TransID SERIAL PRIMARY KEY,
  sDate TIMESTAMP(0) NOT NULL DEFAULT LOCALTIMESTAMP(0),
  RetailerNum TEXT, CardSerial TEXT, CustomerNum TEXT,
  Point NUMERIC(14,2), SumAmount NUMERIC(14,2), Amount NUMERIC(14,2),
  PosReceiptNum TEXT, AuthorizationNum TEXT, Cashier TEXT, CashierID INTEGER
);
CREATE INDEX TransTab_sDate ON TransTab (sDate);
CREATE INDEX TransTab_CardSerial ON TransTab (CardSerial);

CREATE TABLE Operator (
  ID SERIAL PRIMARY KEY,
  OperatorNum TEXT, Password TEXT, Type TEXT, FirstName TEXT, LastName TEXT,
  RetailerNum TEXT, POSNum TEXT,
  Active INTEGER NOT NULL DEFAULT 1,
  MaxPoint INTEGER NOT NULL DEFAULT 0,
  MaxValue INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE tblUsersLog (
  LogID SERIAL PRIMARY KEY,
  LibrarianID TEXT, LoginEntrada TEXT, LogoutSalida TEXT
);

CREATE TABLE Retailer (
  ID SERIAL PRIMARY KEY,
  RetailerNum TEXT, Name TEXT, Phone TEXT, WebSite TEXT
);

CREATE TABLE Company (
  ID INTEGER PRIMARY KEY,
  CompanyName TEXT, TaxNumber TEXT, Address TEXT, Postal TEXT, City TEXT, State TEXT, County TEXT,
  Phone1 TEXT, Phone2 TEXT, email TEXT,
  PointAddPer NUMERIC(14,2) NOT NULL DEFAULT 0,
  PosRequire INTEGER NOT NULL DEFAULT 0,
  IncludeNip INTEGER NOT NULL DEFAULT 0,
  PrintTicket BOOLEAN NOT NULL DEFAULT FALSE
);

CREATE TABLE Setting (
  SettingID SERIAL PRIMARY KEY,
  SettingType TEXT, SettingValue TEXT
);

CREATE VIEW vTransTab AS
  SELECT t.TransID, t.sDate, t.RetailerNum, t.CardSerial, t.CustomerNum, t.Point, t.SumAmount, t.Amount,
         t.PosReceiptNum, t.AuthorizationNum, t.Cashier, t.CashierID,
         c.FirstName, c.LastName, c.AvailableAmount, c.LoyaltyPoint
  FROM TransTab t INNER JOIN Card c ON c.CardSerial = t.CardSerial;

-- Amount/Point: value loaded and points given; Amount2/Point2: value spent and
-- points taken, both as positive numbers.
CREATE VIEW vRTransXX AS
  SELECT TransID, sDate, RetailerNum, CashierID, Cashier, CardSerial,
         CASE WHEN Amount > 0 THEN Amount ELSE 0 END AS Amount,
         CASE WHEN Amount < 0 THEN -Amount ELSE 0 END AS Amount2,
         CASE WHEN Point > 0 THEN Point ELSE 0 END AS Point,
         CASE WHEN Point < 0 THEN -Point ELSE 0 END AS Point2
  FROM TransTab;

CREATE TABLE SchemaVersion (Version INTEGER NOT NULL);
