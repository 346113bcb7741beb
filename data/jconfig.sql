-- The installation's configuration: the sensor-parameter catalogue and the curve library.
-- The build writes it into jconfig.ABS beside the executable; the program only reads it.

CREATE TABLE SensorProfile (
  ID INTEGER NOT NULL,
  SensorID INTEGER,
  Name VARCHAR(20),
  DefValue INTEGER,
  CurrentValue INTEGER,
  Multiplier DOUBLE,
  Units VARCHAR(5),
  Note VARCHAR(40),
  Readonly INTEGER,
  Type INTEGER,
  Length INTEGER);

CREATE TABLE ProfNames (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name VARCHAR(80));

CREATE TABLE points (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  ConfigID INTEGER,
  PointNumber INTEGER,
  PointX INTEGER,
  PointY INTEGER);

-- Parameter number = slot index (0..19). Values are the sensor's raw units.
INSERT INTO SensorProfile (ID, SensorID, Name, DefValue, CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) VALUES (0, 0, 'Sensor ID [0]', 0, 0, 1, '', 'Identity of the sensor chip', 1, 0, 2);
INSERT INTO SensorProfile (ID, SensorID, Name, DefValue, CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) VALUES (1, 0, 'Cl Low [1]', 208, 208, 0.0024, 'V', 'Lower output clamp', 0, 0, 2);
INSERT INTO SensorProfile (ID, SensorID, Name, DefValue, CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) VALUES (2, 0, 'CL Hi [2]', 1875, 1875, 0.0024, 'V', 'Upper output clamp', 0, 0, 2);
INSERT INTO SensorProfile (ID, SensorID, Name, DefValue, CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) VALUES (3, 0, 'VOQ [3]', 513, 513, 1, '', 'Output at the centre position', 0, 0, 2);
INSERT INTO SensorProfile (ID, SensorID, Name, DefValue, CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) VALUES (4, 0, 'Sens [4]', 2048, 2048, 1, '', 'Sensitivity (2048 = 1.0)', 0, 0, 2);
INSERT INTO SensorProfile (ID, SensorID, Name, DefValue, CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) VALUES (5, 0, 'Filter/Range [5]', 16, 16, 1, '', 'Filter code x 8 + range code', 0, 0, 1);
INSERT INTO SensorProfile (ID, SensorID, Name, DefValue, CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) VALUES (6, 0, 'Offset [6]', 0, 0, 1, '', 'Magnetic offset correction', 0, 0, 2);
INSERT INTO SensorProfile (ID, SensorID, Name, DefValue, CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) VALUES (7, 0, 'Raw Value [7]', 0, 0, 1, '', 'Live raw reading, 14 bits', 1, 0, 2);
INSERT INTO SensorProfile (ID, SensorID, Name, DefValue, CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) VALUES (8, 0, 'Temperature [8]', 0, 0, 1, 'C', 'Sensor temperature', 1, 0, 1);
INSERT INTO SensorProfile (ID, SensorID, Name, DefValue, CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) VALUES (11, 0, 'TC [11]', 6, 6, 1, '', 'Temperature coefficient', 0, 0, 1);
INSERT INTO SensorProfile (ID, SensorID, Name, DefValue, CurrentValue, Multiplier, Units, Note, Readonly, Type, Length) VALUES (12, 0, 'TCSQ [12]', 14, 14, 1, '', 'Second-order temperature coefficient', 0, 0, 1);

-- List position k of the curve library selects the curve whose ConfigID is k.
INSERT INTO ProfNames (ID, Name) VALUES (1, 'Linear');
INSERT INTO ProfNames (ID, Name) VALUES (2, 'Progressive (soft centre)');
INSERT INTO ProfNames (ID, Name) VALUES (3, 'Linear with dead zone');
INSERT INTO ProfNames (ID, Name) VALUES (4, 'Progressive with dead zone');
INSERT INTO ProfNames (ID, Name) VALUES (5, 'Fast start (sensitive centre)');
INSERT INTO ProfNames (ID, Name) VALUES (6, 'Half speed (precision)');

-- Eleven points per curve: input -255..255, output -255..255; point 5 is the centre.
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (0, 0, -255, -255);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (0, 1, -204, -204);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (0, 2, -153, -153);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (0, 3, -102, -102);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (0, 4, -51, -51);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (0, 5, 0, 0);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (0, 6, 51, 51);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (0, 7, 102, 102);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (0, 8, 153, 153);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (0, 9, 204, 204);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (0, 10, 255, 255);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (1, 0, -255, -255);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (1, 1, -204, -163);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (1, 2, -153, -92);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (1, 3, -102, -41);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (1, 4, -51, -10);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (1, 5, 0, 0);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (1, 6, 51, 10);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (1, 7, 102, 41);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (1, 8, 153, 92);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (1, 9, 204, 163);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (1, 10, 255, 255);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (2, 0, -255, -255);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (2, 1, -204, -191);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (2, 2, -153, -128);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (2, 3, -102, -64);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (2, 4, -51, 0);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (2, 5, 0, 0);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (2, 6, 51, 0);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (2, 7, 102, 64);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (2, 8, 153, 128);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (2, 9, 204, 191);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (2, 10, 255, 255);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (3, 0, -255, -255);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (3, 1, -204, -143);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (3, 2, -153, -64);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (3, 3, -102, -16);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (3, 4, -51, 0);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (3, 5, 0, 0);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (3, 6, 51, 0);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (3, 7, 102, 16);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (3, 8, 153, 64);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (3, 9, 204, 143);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (3, 10, 255, 255);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (4, 0, -255, -255);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (4, 1, -204, -228);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (4, 2, -153, -198);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (4, 3, -102, -161);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (4, 4, -51, -114);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (4, 5, 0, 0);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (4, 6, 51, 114);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (4, 7, 102, 161);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (4, 8, 153, 198);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (4, 9, 204, 228);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (4, 10, 255, 255);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (5, 0, -255, -127);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (5, 1, -204, -102);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (5, 2, -153, -76);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (5, 3, -102, -51);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (5, 4, -51, -25);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (5, 5, 0, 0);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (5, 6, 51, 25);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (5, 7, 102, 51);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (5, 8, 153, 76);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (5, 9, 204, 102);
INSERT INTO points (ConfigID, PointNumber, PointX, PointY) VALUES (5, 10, 255, 127);
