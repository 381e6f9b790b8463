// Times Weka's FPGrowth on an ARFF file without the loading: reads the data,
// then builds the associations RUNS times with the given options, printing
// one line per run: "weka <milliseconds> <rules>".
//   java -cp weka.jar:DIR WekaFPGrowthTimer FILE RUNS OPTIONS...
import weka.associations.FPGrowth;
import weka.core.Instances;
import weka.core.converters.ConverterUtils.DataSource;

public class WekaFPGrowthTimer {
  // The rule list is kept in a protected field.
  static class Counted extends FPGrowth {
    int rules() { return m_rules == null ? 0 : m_rules.size(); }
  }

  public static void main(String[] args) throws Exception {
    Instances data = DataSource.read(args[0]);
    int runs = Integer.parseInt(args[1]);
    String[] options = java.util.Arrays.copyOfRange(args, 2, args.length);
    for (int r = 0; r < runs; ++r) {
      Counted fp = new Counted();
      fp.setOptions(options.clone());
      long t0 = System.nanoTime();
      fp.buildAssociations(data);
      double ms = (System.nanoTime() - t0) / 1e6;
      System.out.println("weka " + ms + " " + fp.rules());
      System.out.flush();
    }
  }
}
